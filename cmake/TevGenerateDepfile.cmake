# Writes a depfile for a generated header: its banner names every interface file parsed, each as
# `on "<path>" of ...` or `and "<path>" of ...`.
file(STRINGS ${HEADER} lines REGEX "^ \\* (on|and) \"")
set(text "${OUTPUT}:")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^ \\* (on|and) \"([^\"]*)\".*" "\\2" path "${line}")
  string(REPLACE " " "\\ " path "${path}")
  string(APPEND text " ${path}")
endforeach()
file(WRITE ${DEPFILE} "${text}\n")
