extern "C" int ConversApiPlaceholder() { return 0; }
