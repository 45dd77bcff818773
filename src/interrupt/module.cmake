# Uses no other module.
set(MODULE_DEPS "")
