# The layers of the program and what each may include. Every layer compiles
# against a tree of its own (build/layers/NAME) that links in only the source
# folders the layer may use, so an include across the wrong boundary (the
# machine including wm50/ or platform/, the platform including the machine)
# does not build. Tests and benchmarks see the whole tree.
#
#   base         base (files written and read whole)
#   machine      core cpu ppu apu mappers over the base
#   platform     platform over the base
#   screen       pictures for people (screen/) over the machine
#   application  wm50 over platform, the screen and the machine
#   headless     the runner (frontends/headless) over the screen and the machine
#   desktop      the desktop program's main over the application
#   libretro     the libretro core (frontends/libretro) over the screen and the machine
set(CORVANE_LAYER_base base)
set(CORVANE_LAYER_machine core cpu ppu apu mappers base)
set(CORVANE_LAYER_platform platform base)
set(CORVANE_LAYER_screen screen ${CORVANE_LAYER_machine})
set(CORVANE_LAYER_application wm50 platform ${CORVANE_LAYER_screen})
set(CORVANE_LAYER_headless frontends ${CORVANE_LAYER_screen})
set(CORVANE_LAYER_desktop frontends ${CORVANE_LAYER_application})
set(CORVANE_LAYER_libretro frontends ${CORVANE_LAYER_screen})

# Makes build/layers/NAME with a link per folder of the layer; sets
# CORVANE_TREE_NAME to it.
function(corvane_layer_tree name)
  set(tree ${PROJECT_BINARY_DIR}/layers/${name})
  file(REMOVE_RECURSE ${tree})
  file(MAKE_DIRECTORY ${tree})
  foreach(dir ${CORVANE_LAYER_${name}})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${dir} ${tree}/${dir} SYMBOLIC)
  endforeach()
  set(CORVANE_TREE_${name} ${tree} PARENT_SCOPE)
endfunction()

foreach(layer base machine platform screen application headless desktop libretro)
  corvane_layer_tree(${layer})
endforeach()
