# gzip_files(<target> <input>...)
# A target, built by default, that writes each <input> as <input's name>.gz into the current
# binary directory with `gzip -9n`: manual pages and the changelog as Debian ships them, with no
# name or time stamp inside, so that two builds of one source give the same bytes.
function(gzip_files target)
  set(outputs "")
  foreach(input IN LISTS ARGN)
    get_filename_component(name "${input}" NAME)
    set(output "${CMAKE_CURRENT_BINARY_DIR}/${name}.gz")
    add_custom_command(
      OUTPUT "${output}"
      COMMAND sh -c "gzip -9n --stdout \"$1\" > \"$2\"" sh "${input}" "${output}"
      DEPENDS "${input}"
      COMMENT "Compressing ${name}"
      VERBATIM)
    list(APPEND outputs "${output}")
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()
