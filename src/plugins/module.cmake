# ops: the permission rule checks names against the operation registry, whose
# "plugin.list" operation in turn lists plugins (a cycle of static libraries).
set(MODULE_DEPS error fs json parser platform unicode ops)
