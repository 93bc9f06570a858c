#pragma once
// The popup's "help" page: eight illustrated explanations and a button that
// copies all of them to the clipboard as plain text.

#include <gtk/gtk.h>

#include <string>

class HelpView {
public:
    /// Builds the page in the language in effect.
    HelpView();
    /// Removes the pending label reset, if any.
    ~HelpView();
    HelpView(const HelpView&) = delete;
    HelpView& operator=(const HelpView&) = delete;

    /// Appends one section (icon, title, body) to `box`.
    static void addSection(GtkWidget* box, const char* iconName, const std::string& title,
                           const std::string& body);
    /// Every section as "[title]\ntext", separated by one empty line; translated anew at each call.
    static std::string allText();

    GtkWidget* root = nullptr;
    GtkWidget* copyButton = nullptr;
    guint resetTimerId = 0;  // pending 2000 ms label reset; 0 when none
};
