# The server opens its project through the command line's project discovery,
# and the `serve` command of the command line runs the server: the two
# static libraries refer to each other, which the linker resolves by
# repeating them.
set(MODULE_DEPS error unicode platform json parser fs project index ops plugins cli)
