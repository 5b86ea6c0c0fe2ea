# cmake -DIN=<binary> -DOUT=<include file> -DSIZE=<expected bytes> -P bin2c.cmake
# Turns the assembled boot code into the initialiser of a C byte array.
file(SIZE "${IN}" actual)
if(NOT actual EQUAL SIZE)
  message(FATAL_ERROR "${IN} is ${actual} bytes, expected ${SIZE}")
endif()
file(READ "${IN}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.tmp" "// Generated from ${IN}; do not edit.\n${bytes}\n")
file(RENAME "${OUT}.tmp" "${OUT}")
