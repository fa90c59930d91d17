# Copies a schema file with its package renamed: cmake -DIN=... -DOUT=... -P repackage.cmake
file(READ ${IN} text)
string(REPLACE "package types;" "package pbref;" text "${text}")
file(WRITE ${OUT} "${text}")
