// The program's application signature.
#pragma once

/// The signature the roster launches and the single-launch socket is named after.
inline constexpr const char* kAppSignature = "application/Quindral";
