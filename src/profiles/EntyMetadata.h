#pragma once

namespace profiles {

// Marks a profile that offers metadata; its presence is all it says.
class TMetadata {};

}  // namespace profiles
