// The BIOS video layer.
