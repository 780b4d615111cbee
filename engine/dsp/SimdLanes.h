#pragma once

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define BRIMEL_SIMD_SSE2 1
#include <emmintrin.h>
#else
#define BRIMEL_SIMD_SSE2 0
#include <algorithm>
#endif

#include <cmath>

/** For the small per-sample functions of the model, which must melt into the loops that call
    them so that their states stay in registers. */
#if defined(_MSC_VER) && !defined(__clang__)
#define BRIMEL_INLINE __forceinline
#define BRIMEL_INLINE_LAMBDA
#else
#define BRIMEL_INLINE inline __attribute__ ((always_inline))
/** The same for a lambda that a loop calls per sample (after its parameter list). */
#define BRIMEL_INLINE_LAMBDA __attribute__ ((always_inline))
#endif

/** For the few loops that carry the audio path: compiled three times, for the x86-64 baseline,
    for processors with AVX, whose three-operand instructions save the register copies that the
    two-operand SSE2 forms need, and for those with AVX-512, whose sixteen extra vector registers
    hold the loops' states and constants that would otherwise go to the stack and back at every
    sample. All run the same operations in the same order (no fused multiply-adds), so they
    compute the same bits; the loader picks one when the module loads. */
#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__) && !defined(__SANITIZE_ADDRESS__) &&                \
    !defined(__SANITIZE_THREAD__)
#define BRIMEL_AUDIO_LOOP __attribute__ ((target_clones ("arch=x86-64-v4", "avx", "default")))
#else
#define BRIMEL_AUDIO_LOOP
#endif

namespace brimel::simd
{

/** Two doubles that go through the same arithmetic side by side: the two channels of the model.
    Every operation rounds each lane exactly as the scalar operation would, so a lane computes
    bit for bit what the same expression computes on a double. The x86-64 baseline (SSE2) is all
    it needs; other targets get a plain two-element form. The free functions below have double
    overloads too, so one template serves a single channel and a pair. */
struct Double2
{
#if BRIMEL_SIMD_SSE2
    __m128d v;

    Double2() noexcept = default;
    Double2 (double both) noexcept
        : v (_mm_set1_pd (both))
    {
    }
    explicit Double2 (__m128d lanes) noexcept
        : v (lanes)
    {
    }
    Double2 (double lane0, double lane1) noexcept
        : v (_mm_set_pd (lane1, lane0))
    {
    }

    double lane0() const noexcept
    {
        return _mm_cvtsd_f64 (v);
    }
    double lane1() const noexcept
    {
        return _mm_cvtsd_f64 (_mm_unpackhi_pd (v, v));
    }

    friend Double2 operator+ (Double2 a, Double2 b) noexcept
    {
        return Double2 (_mm_add_pd (a.v, b.v));
    }
    friend Double2 operator- (Double2 a, Double2 b) noexcept
    {
        return Double2 (_mm_sub_pd (a.v, b.v));
    }
    friend Double2 operator* (Double2 a, Double2 b) noexcept
    {
        return Double2 (_mm_mul_pd (a.v, b.v));
    }
    friend Double2 operator/ (Double2 a, Double2 b) noexcept
    {
        return Double2 (_mm_div_pd (a.v, b.v));
    }

    /** Lane masks: all bits set where the comparison holds. */
    friend Double2 operator> (Double2 a, Double2 b) noexcept
    {
        return Double2 (_mm_cmpgt_pd (a.v, b.v));
    }
    friend Double2 operator<(Double2 a, Double2 b) noexcept
    {
        return Double2 (_mm_cmplt_pd (a.v, b.v));
    }
    friend Double2 operator& (Double2 a, Double2 b) noexcept
    {
        return Double2 (_mm_and_pd (a.v, b.v));
    }
#else
    double l0, l1;

    Double2() noexcept = default;
    Double2 (double both) noexcept
        : l0 (both)
        , l1 (both)
    {
    }
    Double2 (double lane0, double lane1) noexcept
        : l0 (lane0)
        , l1 (lane1)
    {
    }

    double lane0() const noexcept
    {
        return l0;
    }
    double lane1() const noexcept
    {
        return l1;
    }

    friend Double2 operator+ (Double2 a, Double2 b) noexcept
    {
        return {a.l0 + b.l0, a.l1 + b.l1};
    }
    friend Double2 operator- (Double2 a, Double2 b) noexcept
    {
        return {a.l0 - b.l0, a.l1 - b.l1};
    }
    friend Double2 operator* (Double2 a, Double2 b) noexcept
    {
        return {a.l0 * b.l0, a.l1 * b.l1};
    }
    friend Double2 operator/ (Double2 a, Double2 b) noexcept
    {
        return {a.l0 / b.l0, a.l1 / b.l1};
    }

    static double maskOf (bool b) noexcept
    {
        return b ? 1.0 : 0.0;
    }
    friend Double2 operator> (Double2 a, Double2 b) noexcept
    {
        return {maskOf (a.l0 > b.l0), maskOf (a.l1 > b.l1)};
    }
    friend Double2 operator<(Double2 a, Double2 b) noexcept
    {
        return {maskOf (a.l0 < b.l0), maskOf (a.l1 < b.l1)};
    }
    friend Double2 operator& (Double2 a, Double2 b) noexcept
    {
        return {maskOf (a.l0 != 0.0 && b.l0 != 0.0), maskOf (a.l1 != 0.0 && b.l1 != 0.0)};
    }
#endif
};

#if BRIMEL_SIMD_SSE2
/** std::max (a, b) per lane: b only where a < b. */
inline Double2 max (Double2 a, Double2 b) noexcept
{
    return Double2 (_mm_max_pd (b.v, a.v));
}
/** std::min (a, b) per lane: b only where b < a. */
inline Double2 min (Double2 a, Double2 b) noexcept
{
    return Double2 (_mm_min_pd (b.v, a.v));
}
inline Double2 abs (Double2 a) noexcept
{
    return Double2 (_mm_andnot_pd (_mm_set1_pd (-0.0), a.v));
}
inline Double2 sqrt (Double2 a) noexcept
{
    return Double2 (_mm_sqrt_pd (a.v));
}

/** Per lane: whenTrue where the mask is set, else whenFalse. */
inline Double2 select (Double2 mask, Double2 whenTrue, Double2 whenFalse) noexcept
{
    return Double2 (_mm_or_pd (_mm_and_pd (mask.v, whenTrue.v), _mm_andnot_pd (mask.v, whenFalse.v)));
}

inline bool anyLane (Double2 mask) noexcept
{
    return _mm_movemask_pd (mask.v) != 0;
}
inline bool allLanes (Double2 mask) noexcept
{
    return _mm_movemask_pd (mask.v) == 3;
}
/** Lane mask: set where the lanes are equal. */
inline Double2 equalLanes (Double2 a, Double2 b) noexcept
{
    return Double2 (_mm_cmpeq_pd (a.v, b.v));
}

/** Both lanes rounded to float and back, as a store into a float buffer rounds them. */
inline Double2 throughFloat (Double2 a) noexcept
{
    return Double2 (_mm_cvtps_pd (_mm_cvtpd_ps (a.v)));
}

/** The larger lane, in both lanes. */
inline Double2 maxOfLanes (Double2 a) noexcept
{
    return max (a, Double2 (_mm_shuffle_pd (a.v, a.v, 1)));
}
/** The smaller lane, in both lanes. */
inline Double2 minOfLanes (Double2 a) noexcept
{
    return min (a, Double2 (_mm_shuffle_pd (a.v, a.v, 1)));
}
/** Lane 0 in both lanes. */
inline Double2 lane0Twice (Double2 a) noexcept
{
    return Double2 (_mm_unpacklo_pd (a.v, a.v));
}
#else
inline Double2 max (Double2 a, Double2 b) noexcept
{
    return {std::max (a.l0, b.l0), std::max (a.l1, b.l1)};
}
inline Double2 min (Double2 a, Double2 b) noexcept
{
    return {std::min (a.l0, b.l0), std::min (a.l1, b.l1)};
}
inline Double2 abs (Double2 a) noexcept
{
    return {std::abs (a.l0), std::abs (a.l1)};
}
inline Double2 sqrt (Double2 a) noexcept
{
    return {std::sqrt (a.l0), std::sqrt (a.l1)};
}
inline Double2 select (Double2 mask, Double2 whenTrue, Double2 whenFalse) noexcept
{
    return {mask.l0 != 0.0 ? whenTrue.l0 : whenFalse.l0, mask.l1 != 0.0 ? whenTrue.l1 : whenFalse.l1};
}
inline bool anyLane (Double2 mask) noexcept
{
    return mask.l0 != 0.0 || mask.l1 != 0.0;
}
inline bool allLanes (Double2 mask) noexcept
{
    return mask.l0 != 0.0 && mask.l1 != 0.0;
}
inline Double2 equalLanes (Double2 a, Double2 b) noexcept
{
    return {Double2::maskOf (a.l0 == b.l0), Double2::maskOf (a.l1 == b.l1)};
}
inline Double2 throughFloat (Double2 a) noexcept
{
    return {(double) (float) a.l0, (double) (float) a.l1};
}
inline Double2 maxOfLanes (Double2 a) noexcept
{
    return Double2 (std::max (a.l0, a.l1));
}
inline Double2 minOfLanes (Double2 a) noexcept
{
    return Double2 (std::min (a.l0, a.l1));
}
inline Double2 lane0Twice (Double2 a) noexcept
{
    return Double2 (a.l0);
}
#endif

// The same operations on one double, so that templates over the lane type serve one channel.
inline double max (double a, double b) noexcept
{
    return a < b ? b : a;
}
inline double min (double a, double b) noexcept
{
    return b < a ? b : a;
}
inline double abs (double a) noexcept
{
    return std::fabs (a);
}
inline double sqrt (double a) noexcept
{
    return std::sqrt (a);
}
inline double select (bool mask, double whenTrue, double whenFalse) noexcept
{
    return mask ? whenTrue : whenFalse;
}
inline bool anyLane (bool mask) noexcept
{
    return mask;
}
inline bool allLanes (bool mask) noexcept
{
    return mask;
}
inline bool equalLanes (double a, double b) noexcept
{
    return a == b;
}
inline double throughFloat (double a) noexcept
{
    return (double) (float) a;
}
inline double maxOfLanes (double a) noexcept
{
    return a;
}
inline double minOfLanes (double a) noexcept
{
    return a;
}
inline double lane0Twice (double a) noexcept
{
    return a;
}

/** Four floats side by side: two channels times the two polyphase paths of a half-band filter.
    As with Double2, each lane rounds exactly as the scalar float operation would. */
struct Float4
{
#if BRIMEL_SIMD_SSE2
    __m128 v;

    static Float4 of (float lane0, float lane1, float lane2, float lane3) noexcept
    {
        return {_mm_set_ps (lane3, lane2, lane1, lane0)};
    }
    static Float4 zero() noexcept
    {
        return {_mm_setzero_ps()};
    }
    static Float4 load (const float* p) noexcept
    {
        return {_mm_loadu_ps (p)};
    }
    void store (float* p) const noexcept
    {
        _mm_storeu_ps (p, v);
    }

    /** Lanes (a, b) of the pair at p, twice: (a, b, a, b). */
    static Float4 pairTwice (const float* p) noexcept
    {
        const auto pair = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (p)));
        return {_mm_movelh_ps (pair, pair)};
    }

    /** Lanes 0 and 1 of this with lanes 2 and 3 of other. */
    Float4 lowWithHighOf (Float4 other) const noexcept
    {
        return {_mm_shuffle_ps (v, other.v, _MM_SHUFFLE (3, 2, 1, 0))};
    }

    /** Lanes 2 and 3 moved down to 0 and 1 (the upper ones keep theirs). */
    Float4 highHalf() const noexcept
    {
        return {_mm_movehl_ps (v, v)};
    }

    /** Writes lanes 0 and 1 to p[0], p[1]. */
    void storeLowPair (float* p) const noexcept
    {
        _mm_storel_pi (reinterpret_cast<__m64*> (p), v);
    }

    /** Two samples of a pair, (left, right) twice, from channel buffers: (l[0], r[0], l[1], r[1]). */
    static Float4 fromChannels (const float* left, const float* right) noexcept
    {
        const auto l = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (left)));
        const auto r = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (right)));
        return {_mm_unpacklo_ps (l, r)};
    }

    /** The reverse of fromChannels: lanes 0 and 2 to left[0], left[1], lanes 1 and 3 to right. */
    void storeToChannels (float* left, float* right) const noexcept
    {
        const auto byChannel = _mm_shuffle_ps (v, v, _MM_SHUFFLE (3, 1, 2, 0));
        _mm_storel_pi (reinterpret_cast<__m64*> (left), byChannel);
        _mm_storeh_pi (reinterpret_cast<__m64*> (right), byChannel);
    }

    float lane (int i) const noexcept
    {
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, v);
        return lanes[i];
    }
    float lane0() const noexcept
    {
        return _mm_cvtss_f32 (v);
    }
    float lane1() const noexcept
    {
        return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1)));
    }

    friend Float4 operator+ (Float4 a, Float4 b) noexcept
    {
        return {_mm_add_ps (a.v, b.v)};
    }
    friend Float4 operator- (Float4 a, Float4 b) noexcept
    {
        return {_mm_sub_ps (a.v, b.v)};
    }
    friend Float4 operator* (Float4 a, Float4 b) noexcept
    {
        return {_mm_mul_ps (a.v, b.v)};
    }

    /** Lanes whose magnitude does not exceed the limit become zero. */
    Float4 snappedToZero (float limit) const noexcept
    {
        const auto keep = _mm_or_ps (_mm_cmplt_ps (v, _mm_set1_ps (-limit)), _mm_cmpgt_ps (v, _mm_set1_ps (limit)));
        return {_mm_and_ps (keep, v)};
    }
#else
    float l[4];

    static Float4 of (float lane0, float lane1, float lane2, float lane3) noexcept
    {
        return {{lane0, lane1, lane2, lane3}};
    }
    static Float4 zero() noexcept
    {
        return {{0.0f, 0.0f, 0.0f, 0.0f}};
    }
    static Float4 load (const float* p) noexcept
    {
        return {{p[0], p[1], p[2], p[3]}};
    }
    void store (float* p) const noexcept
    {
        for (int i = 0; i < 4; ++i)
            p[i] = l[i];
    }
    static Float4 pairTwice (const float* p) noexcept
    {
        return {{p[0], p[1], p[0], p[1]}};
    }
    Float4 lowWithHighOf (Float4 other) const noexcept
    {
        return {{l[0], l[1], other.l[2], other.l[3]}};
    }
    Float4 highHalf() const noexcept
    {
        return {{l[2], l[3], l[2], l[3]}};
    }
    void storeLowPair (float* p) const noexcept
    {
        p[0] = l[0];
        p[1] = l[1];
    }
    static Float4 fromChannels (const float* left, const float* right) noexcept
    {
        return {{left[0], right[0], left[1], right[1]}};
    }
    void storeToChannels (float* left, float* right) const noexcept
    {
        left[0] = l[0];
        right[0] = l[1];
        left[1] = l[2];
        right[1] = l[3];
    }
    float lane (int i) const noexcept
    {
        return l[i];
    }
    float lane0() const noexcept
    {
        return l[0];
    }
    float lane1() const noexcept
    {
        return l[1];
    }

    friend Float4 operator+ (Float4 a, Float4 b) noexcept
    {
        return {{a.l[0] + b.l[0], a.l[1] + b.l[1], a.l[2] + b.l[2], a.l[3] + b.l[3]}};
    }
    friend Float4 operator- (Float4 a, Float4 b) noexcept
    {
        return {{a.l[0] - b.l[0], a.l[1] - b.l[1], a.l[2] - b.l[2], a.l[3] - b.l[3]}};
    }
    friend Float4 operator* (Float4 a, Float4 b) noexcept
    {
        return {{a.l[0] * b.l[0], a.l[1] * b.l[1], a.l[2] * b.l[2], a.l[3] * b.l[3]}};
    }
    Float4 snappedToZero (float limit) const noexcept
    {
        Float4 r = *this;
        for (auto& x : r.l)
            if (!(x < -limit || x > limit))
                x = 0.0f;
        return r;
    }
#endif
};

} // namespace brimel::simd
