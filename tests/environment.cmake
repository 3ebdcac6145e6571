# Read by ctest before it starts any test, so every test inherits it: the suite's own UTF-8 locale,
# whatever the caller's (LANG is unset in many containers and CI images, and C reads Hangul as bytes).
set(ENV{LC_ALL} C.UTF-8)
unset(ENV{LANGUAGE})
