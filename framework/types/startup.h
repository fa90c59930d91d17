// The whole-process start-up of the framework library: every package's start-up steps in the
// order the packages depend on one another.
//
// Call once from the program's main (or a test's set-up) before any other thread runs code of
// the library; later calls do nothing. The caller's own start values come after it.
#ifndef FRAMEWORK_TYPES_STARTUP_H_
#define FRAMEWORK_TYPES_STARTUP_H_

namespace types {

// The core types' own start-up, after the foundation's: the tables, error values and logger,
// then every schema file's record types and descriptor in file-name order, with the seeding of
// the process pseudo-random generator after db.proto and the transaction cache after
// transaction.proto.
void Init();

// The whole library, in order: the logger, common (the pointer-map watcher), the signature
// schemes with their three drivers, the address caches, the message JSON writer, the registry of
// configuration texts, then the core types (Init above).
void StartFramework();

}  // namespace types

#endif  // FRAMEWORK_TYPES_STARTUP_H_
