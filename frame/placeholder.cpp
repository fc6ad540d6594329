// Defines one empty function that takes nothing and returns nothing.
void velmoraFramePlaceholder() {}
