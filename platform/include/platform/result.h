#pragma once
// Error style of the OS layer: functions return std::optional, bool or a plain value and never throw
// across the layer. Texts are UTF-8 std::string on both systems; each implementation converts at the
// system boundary (the ANSI code page on Windows).
