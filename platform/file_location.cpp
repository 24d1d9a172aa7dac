// SPDX-License-Identifier: MIT
#include "file_location.h"

#include "native_tree.h"

namespace keyblot::platform {

WalkDirectory::~WalkDirectory()
{
    // The handle taken over at construction is released here, once the last shared owner is gone.
    native::closeDirectory(m_handle);
}

// With a null directory, the name alone becomes the report path; otherwise it is the directory's
// walked path joined with the name.
FileLocation::FileLocation(std::shared_ptr<const WalkDirectory> directory, NativePath name,
                           Links links)
    : m_path(directory ? directory->path().join(name) : name), m_directory(std::move(directory)),
      m_name(std::move(name)), m_links(links)
{}

} // namespace keyblot::platform
