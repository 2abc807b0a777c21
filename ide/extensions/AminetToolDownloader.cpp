#include "ide/extensions/AminetToolDownloader.h"

namespace RiDir::Modules::Extensions {

int32_t AminetToolDownloader::threadType = 1;

}  // namespace RiDir::Modules::Extensions
