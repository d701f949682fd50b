// The Windows side reads the record through the version calls; the common tests cover it.
