# The release build for Linux x86-64: the program linked statically against
# musl (Debian's musl-tools and musl-dev), which starts in a fraction of the
# time that the dynamic loader or glibc's static start-up takes.
#
# Debian has no C++ library for musl, so only the program's own targets are
# built against it; the tests, GoogleTest among them, are built by the same
# compiler against glibc, and link the very conversion library that the
# program ships. That is sound only because the conversion calls nothing, in
# the C library or anywhere else: a musl-compiled call into the C library
# would be bound to glibc's function here. The test conversion_calls_nothing
# keeps it so. The layout and the writer call the C library, so the tests
# compile them again, against glibc.
set(CMAKE_CXX_COMPILER x86_64-linux-gnu-g++)

set(musl_specs /usr/lib/x86_64-linux-musl/musl-gcc.specs)
if(NOT EXISTS ${musl_specs})
    message(FATAL_ERROR "${musl_specs} not found: install Debian's musl-tools and musl-dev")
endif()
set(TEMPERATURE_REPORT_PROGRAM_COMPILE_OPTIONS -specs=${musl_specs})
set(TEMPERATURE_REPORT_PROGRAM_LINK_OPTIONS -static-pie
    -specs=${musl_specs} -specs=${CMAKE_CURRENT_LIST_DIR}/musl-static-pie.driver)
