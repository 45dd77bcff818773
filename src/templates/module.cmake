# parser: the starter files must read with the store's readers, and the tests
# of this module check that through it.
set(MODULE_DEPS error embedded fs json parser timestamp unicode)
