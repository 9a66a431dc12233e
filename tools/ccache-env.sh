# Sourced by the build scripts: one compiler cache for every clone on this machine, wherever it lies.
# Paths under the checkout are hashed relative to it, and the build folder is not hashed (both builds
# carry debug info, which would otherwise tie each object to the folder it was built in). The cache
# stays in ccache's own place (~/.cache/ccache unless CCACHE_DIR says otherwise); one run of both
# builds takes about 0.2 GB (compressed), so a machine without a configured size gets 5 GB.
CCACHE_BASEDIR=$(pwd -P)
export CCACHE_BASEDIR
export CCACHE_NOHASHDIR=1
if command -v ccache >/dev/null && ccache -p 2>/dev/null | grep -q '^(default) max_size'; then
  export CCACHE_MAXSIZE=5G
fi
# The test command's builds precompile their common headers (cmake/Precompiled.cmake); the cache
# reuses a result compiled with such a header only when it may ignore the header's macros and
# times (the code reads no __DATE__ or __TIME__).
export CCACHE_SLOPPINESS=pch_defines,time_macros
