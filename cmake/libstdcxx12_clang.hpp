// Included ahead of every C++ file that clang compiles (CMakeLists.txt).
// libstdc++ 12's stable sorts and merges use its own get_temporary_buffer,
// deprecated since C++17, and clang reports that use inside the header at
// each instantiation; libstdc++ 13 silences it in the header itself. This
// silences that one header, so deprecations elsewhere are still reported.
#pragma once
#include <version>
#if defined(__clang__) && defined(_GLIBCXX_RELEASE) && _GLIBCXX_RELEASE < 13
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdeprecated-declarations"
#include <bits/stl_tempbuf.h>
#pragma clang diagnostic pop
#endif
