# The layers of src/, bottom up (see DESIGN.md). A folder includes only core/, its own files and the folders
# of the layers below it; folders of one layer do not include each other. A folder's subfolders
# (src/remote/ssh, src/remote/sftp...) are in the folder's layer.
set(K5_LAYERS
  "core"
  "profile tools arkseal terminal"
  "inventory vault"
  "remote sync"
  "local worker"
  "commands shell"
  "app")

# k5_layer_of(<folder> <out-var>): the index of the layer holding the top folder of src/, or -1.
function(k5_layer_of folder out)
  set(index 0)
  foreach(layer IN LISTS K5_LAYERS)
    string(REPLACE " " "|" layer_regex "${layer}")
    if(folder MATCHES "^(${layer_regex})$")
      set(${out} ${index} PARENT_SCOPE)
      return()
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${out} -1 PARENT_SCOPE)
endfunction()

# k5_may_use(<folder> <used> <out-var>): TRUE when code of <folder> may include or link <used>.
function(k5_may_use folder used out)
  k5_layer_of(${folder} own)
  k5_layer_of(${used} other)
  if(used STREQUAL folder OR (other GREATER_EQUAL 0 AND other LESS own))
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()
