set(MODULE_DEPS error fs json parser platform unicode)
