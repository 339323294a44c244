// Placeholder source until the engine lands.
namespace voxa_tavik { int RawEnginePlaceholder() { return 0; } }
