#pragma once
// The popup's "about" page: name, version, maker, contact and notices.

#include <gtk/gtk.h>

class AboutView {
public:
    /// Builds the page in the language in effect.
    AboutView();
    AboutView(const AboutView&) = delete;
    AboutView& operator=(const AboutView&) = delete;

    GtkWidget* root = nullptr;
};
