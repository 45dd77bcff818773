set(MODULE_DEPS interrupt error unicode timestamp uuid json fs logging project index ops settings plugins workspace)
# Commands add themselves to the command tree from static initialisers, which
# the linker would drop from a static library that nothing references: every
# program that links this module takes all of its objects.
target_link_options(vostrel_cli INTERFACE
  "SHELL:-Wl,--whole-archive $<TARGET_FILE:vostrel_cli> -Wl,--no-whole-archive")
