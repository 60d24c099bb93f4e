# pd_add_client_bundle(target out_dir service messaging_marker callback_marker)
# Builds the client executable inside a bundle-shaped folder:
#   <out_dir>/PelloryDadev.app/Contents/{MacOS/PelloryDadev, Resources/StartUp/, Resources/*.png, Info.plist}
# The executable's own path is what the client derives its download folder and name from.
function(pd_add_client_bundle target out_dir service messaging_marker callback_marker)
  set(PD_SERVICE_ADDRESS "${service}")
  set(PD_MESSAGING_API_MARKER "${messaging_marker}")
  set(PD_CALLBACK_MARKER "${callback_marker}")
  set(settings_cpp "${CMAKE_CURRENT_BINARY_DIR}/settings/${target}/BuildSettings.cpp")
  configure_file("${CMAKE_SOURCE_DIR}/cmake/BuildSettings.cpp.in" "${settings_cpp}" @ONLY)

  set(bundle "${out_dir}/PelloryDadev.app")
  add_executable(${target} app/main.cpp "${settings_cpp}")
  target_link_libraries(${target} PRIVATE pd_forms)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME PelloryDadev
    RUNTIME_OUTPUT_DIRECTORY "${bundle}/Contents/MacOS")
  set(PD_BUNDLE_VERSION "${PROJECT_VERSION}")
  configure_file("${CMAKE_SOURCE_DIR}/resources/Info.plist.in" "${bundle}/Contents/Info.plist" @ONLY)
  file(MAKE_DIRECTORY "${bundle}/Contents/Resources/StartUp")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory "${bundle}/Contents/Resources/StartUp"
    COMMAND ${CMAKE_COMMAND} -E copy_if_different
            "${CMAKE_SOURCE_DIR}/resources/logo.png" "${CMAKE_SOURCE_DIR}/resources/logo@2x.png"
            "${CMAKE_SOURCE_DIR}/resources/PelloryDadev.entitlements"
            "${bundle}/Contents/Resources/"
    VERBATIM)
endfunction()
