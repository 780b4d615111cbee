#pragma once

namespace halvik::online
{

/** The product name and running version as the online services report and compare them. */
inline constexpr const char* productName = "BRIMEL";
inline constexpr const char* productVersion = "1.0.2";

} // namespace halvik::online
