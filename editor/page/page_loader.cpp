/*
 * Installs an editor-init callback that decodes the embedded page and loads it as HTML.
 */
#include "editor/page/embedded_page.h"
#include "plugin/brimel_stavemark.h"

void BrimelStavemark::InstallPageLoader()
{
  mEditorInitFunc = [this] {
    stavemark::LoadEmbeddedPage([this](const char* html) { LoadHTML(html); });
  };
}
