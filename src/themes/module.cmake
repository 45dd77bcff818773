set(MODULE_DEPS error json embedded logging parser)
