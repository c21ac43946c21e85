# `cmake --install <build> --prefix DIR` makes DIR a self-contained player: the executables with
# the demo sample sets in sets/ beside them. The program looks for its sets beside its own
# executable, so the folder runs from wherever it is copied.
include_guard(GLOBAL)

set(btrx_installed_programs btrx-drums)
if(TARGET btrx-drums-virtual)
  list(APPEND btrx_installed_programs btrx-drums-virtual)
endif()
if(TARGET btrx-drums-sets)
  list(APPEND btrx_installed_programs btrx-drums-sets)
endif()
install(TARGETS ${btrx_installed_programs} RUNTIME DESTINATION .)

# The demo sets are made by the demo-sets target (part of the default build) into the run folder.
if(TARGET demo-sets)
  install(DIRECTORY ${BTRX_RUN_DIR}/sets DESTINATION .)
endif()
# Tells the tests that the install rules are part of this build.
set(BTRX_INSTALL_RULES ON)

# The Windows folder tells its user what it holds.
if(WIN32)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/README-windows.txt DESTINATION . RENAME README.txt)
endif()
