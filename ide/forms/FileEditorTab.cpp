/*
 * Stores the given path and page in a new tab record.
 */
#include "ide/forms/FileEditorTab.h"

namespace RiDir::Forms {

FileEditorTab::FileEditorTab(const Vx::Ref<Vx::Lang::String>& path, const Vx::Ref<Vx::Uix::View>& page)
    : path(path), page(page) {}

}  // namespace RiDir::Forms
