# Data files live beside the executables, where the program looks for them;
# copied at build time so an edited file reaches bin/ at once.
# merivo_copy_beside_programs(TARGET SOURCE): an ALL target TARGET that keeps
# bin/<name of SOURCE> a copy of SOURCE.
function(merivo_copy_beside_programs target source)
  get_filename_component(name ${source} NAME)
  set(out ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${out}
    DEPENDS ${source}
    COMMENT "Copying ${name} beside the executables")
  add_custom_target(${target} ALL DEPENDS ${out})
endfunction()
