# SPDX-License-Identifier: MIT
# The hardening Debian checks its programs for: buffer functions checked where
# the compiler knows the size, and every relocation resolved at start so the
# tables can be read-only. Sanitizer builds leave it out (VISOR_HARDENING=OFF):
# AddressSanitizer does not see through the checked functions. Both are ELF
# and glibc matters; the Windows build goes without them.
option(VISOR_HARDENING "Build with _FORTIFY_SOURCE and immediate binding" ON)
if(VISOR_HARDENING AND NOT WIN32)
    # _FORTIFY_SOURCE needs an optimising build.
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
    add_link_options(LINKER:-z,now)
endif()
