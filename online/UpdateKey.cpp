#include "online/SignedNotice.h"

namespace halvik::online
{
namespace
{
    // The public half of the maker's notice-signing key (RSA-3072, e = 65537) as the framework's
    // "e,n" hexadecimal text, masked so the module's strings do not show it as a plain key.
    // The private half is kept offline by the maker and is never part of this repository.
    constexpr const char* maskedKey =
        "949c838af0e4acb0e5d5d2969d31373a702a171e090f0e75756639065b42111ce0eaa3a8999accd389f5f8ebea86d18c"
        "979f603b747d2a1614045f217c64603f54581142b6bdedf5a9909bd3daa4a3f6b4bed68cc8cac7333b72791b1b52035b"
        "727f6369585f561244e5baf3a0c593968085f0ace0bdbad28b929a673e23262a41485609272c763338530d4349b2b3ea"
        "f6f996c8d581ddf3ffb5efdb8893c498673f2a23194c1d5759252d606e01055a464ab4bba7aaaec3ce818cf4ade3e1e8"
        "d688c0cf353d6e2f791c18535f73267a6365565c491e4db7eba5f9c7cdd2828ea0f5b0be8389df939c603d707a15451e"
        "565d212b323a6a0354434eb6baa7f6a9c09e8083f0f1fcefe8d289969864333f21251548025d06732c373d505d121149"
        "e1bdaaa394909b8384fdf8e7bad5df8fc0c5306e242d2d1119020b7a7e63666c000f1648b1b1e9a0abc1cd83dcf1f3f6"
        "b0b9d1db9499ce676b252b154c09510f247f3569000e5b1545bcb2f6fa96c39f858ba5f2b3ecbad3d492ca373971732d"
        "161d555e757d786f6d5d53144fe2bebba3fa9b9384d98ff5feece386dbc4c7ca3334727f174b195009752a603c56550f"
        "144db2bca3afaa9ecfd283f5ace0e1ead1db929e60383b2e2b1d1f025b21212d6d6c055849191ce0baa2aa9b9a80d286"
        "f2fcb7e3d98ada90ca623b7329114616010f222e6768660358101fe6edf6a0ae969f8a8aa4f0aab2bc80d8c298313337"
        "2c7f471d005a09227f326f525142431bb7b5f0a3c79fcb81dffdf9b3ead485ddcc9f623f22297c474c020a752a606169"
        "5d54401eb5eceaa3af919a848ef9a6f7e3e581de93c0ce656f2578144d01035b74746062075b0a451ee7eaa4fa909e96"
        "8484f5fcb2bcbad2d8c1c3373f72237a1215050f782a2b306d075a141cb3b7bff1aa9ac883dd8aa2fbb1eed6dc91cfc7"
        "303c242c16104a0f0a7c72673a5301594c1eb0ecf7abfc919cd6d9f5f0b4b5ee8689c19c3138392228414a030b79267e"
        "366d555a411c49e4bdf5ad9accd68489a6f5e2ebd589ddc199376d2029151e4f010e2173326e3d5f5f101ababba2a0fb"
        "979882dcf8ff";

    juce::String unmask (const char* hex)
    {
        juce::MemoryBlock bytes;
        bytes.loadFromHexString (hex);

        for (size_t i = 0; i < bytes.getSize(); ++i)
            bytes[i] =
                static_cast<char> (static_cast<juce::uint8> (bytes[i]) ^ static_cast<juce::uint8> (0xa5 + 7 * i));

        return bytes.toString();
    }
} // namespace

juce::RSAKey loadPublicKey()
{
    return juce::RSAKey (unmask (maskedKey));
}

} // namespace halvik::online
