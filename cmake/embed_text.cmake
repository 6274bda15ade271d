# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DSYMBOL=<name> -P embed_text.cmake
# A text file as a C string k5::shell::<SYMBOL>, in pieces below the compilers' literal limits.
file(READ ${INPUT} content)
string(LENGTH "${content}" size)
set(out "// Generated from ${INPUT}; do not edit.\nnamespace k5::shell {\nextern const char ${SYMBOL}[];\nconst char ${SYMBOL}[] =\n")
set(at 0)
while(at LESS size)
  string(SUBSTRING "${content}" ${at} 8000 piece)
  string(APPEND out "R\"K5TEXT(${piece})K5TEXT\"\n")
  math(EXPR at "${at} + 8000")
endwhile()
string(APPEND out ";\n}  // namespace k5::shell\n")
file(WRITE ${OUTPUT} "${out}")
