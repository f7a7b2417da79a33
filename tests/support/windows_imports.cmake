# Fails when a Windows program imports a DLL that Windows does not have, e.g. libstdc++-6.dll or
# libwinpthread-1.dll from a link without -static, or zlib1.dll: such a program runs here, where
# Wine finds the MinGW-w64 DLLs, but not on a machine of its own. Windows' own DLLs are the
# names in the Wine prefix's system32.
#   cmake -DOBJDUMP=... -DSYSTEM32=<prefix>/drive_c/windows/system32 -DPROGRAMS=a.exe|b.exe -P ...
cmake_minimum_required(VERSION 3.25)
file(GLOB own RELATIVE "${SYSTEM32}" "${SYSTEM32}/*.dll")
list(TRANSFORM own TOLOWER)
if(NOT own)
  message(FATAL_ERROR "no DLLs in ${SYSTEM32}")
endif()
string(REPLACE "|" ";" programs "${PROGRAMS}")
set(foreign "")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${OBJDUMP}" -p "${program}" OUTPUT_VARIABLE headers
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} could not read ${program}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${headers}")
  foreach(import IN LISTS imports)
    string(REGEX REPLACE "^DLL Name: " "" dll "${import}")
    string(TOLOWER "${dll}" dll)
    if(NOT dll IN_LIST own)
      list(APPEND foreign "${program}: ${dll}")
    endif()
  endforeach()
endforeach()
if(foreign)
  list(JOIN foreign "\n  " foreign)
  message(FATAL_ERROR "DLLs that Windows does not have:\n  ${foreign}")
endif()
