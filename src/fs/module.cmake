set(MODULE_DEPS error unicode uuid parser)
