# embed_file(<target> <file> <symbol>)
# Compiles <file> into <target> as `extern const std::span<const unsigned char> <symbol>`,
# declared in the header <symbol>.h, so a program carries its pictures inside its own binary.
#
# embed_files(<target> <symbol> <file>...)
# Compiles the files into <target> as one table, `extern const
# std::span<const std::span<const unsigned char>> <symbol>`, in the order given: e.g. the program
# icon at each of its sizes, which the toolkit needs all at once.
function(embed_file target file symbol)
  _embed(${target} ${symbol} "${file}" SINGLE)
endfunction()

function(embed_files target symbol)
  _embed(${target} ${symbol} "${ARGN}" TABLE)
endfunction()

function(_embed target symbol files shape)
  set(out_dir "${CMAKE_CURRENT_BINARY_DIR}/embedded")
  set(source "${out_dir}/${symbol}.cpp")
  # A list cannot cross the command line of the script as it is; '|' is in no path of the tree.
  list(JOIN files "|" inputs)
  add_custom_command(
    OUTPUT "${source}" "${out_dir}/${symbol}.h"
    COMMAND "${CMAKE_COMMAND}" "-DINPUTS=${inputs}" -DOUTPUT_DIR=${out_dir} -DSYMBOL=${symbol}
            -DSHAPE=${shape} -P "${PROJECT_SOURCE_DIR}/cmake/EmbedFileRun.cmake"
    DEPENDS ${files} "${PROJECT_SOURCE_DIR}/cmake/EmbedFileRun.cmake"
    COMMENT "Embedding ${symbol}"
    VERBATIM)
  target_sources(${target} PRIVATE "${source}")
  target_include_directories(${target} PUBLIC "${out_dir}")
endfunction()
