set(MODULE_DEPS error fs json embedded logging)
