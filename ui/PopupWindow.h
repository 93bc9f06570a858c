#pragma once
// The details window the indicator menu opens. (Placeholder until the popup
// lands: the menu's page entries wait for it.)

class Settings;
class SystemInfo;

class PopupWindow {
public:
    PopupWindow(SystemInfo& info, Settings& settings) : info(info), settings(settings) {}
    PopupWindow(const PopupWindow&) = delete;
    PopupWindow& operator=(const PopupWindow&) = delete;

    void showTab(int, int, int) {}
    void showSettings(int, int) {}
    void hide() {}
    void updateViews() {}

private:
    SystemInfo& info;
    Settings& settings;
};
