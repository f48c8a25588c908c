/*
 * Makes the one instantiation of each owner that the header declares extern, so every library
 * links these copies.
 */
#include "win/scoped_handle.h"

template class ScopedResource<FileHandleTraits>;
template class ScopedResource<KernelHandleTraits>;
template class ScopedResource<MappedViewTraits>;
template class ScopedResource<SnapshotTraits>;
template class ScopedResource<ModuleTraits>;
template class ScopedResource<ActivationContextTraits>;
template class ScopedResource<GlobalMemoryTraits>;
