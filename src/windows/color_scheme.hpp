#pragma once

#include <memory>
#include <optional>

#include <QObject>

namespace quillory::shell {

// The desktop's light or dark preference, for pages whose theme is "System". Lives on the
// event-loop thread.
class ColorScheme : public QObject {
    Q_OBJECT
public:
    // True for dark, false for light; nothing when the desktop does not say.
    [[nodiscard]] virtual std::optional<bool> dark() const = 0;

signals:
    void changed();
};

// Linux: the desktop portal's org.freedesktop.appearance color-scheme setting (GNOME, KDE and
// others publish it; Qt 6.4 has no public way to ask). Windows: the AppsUseLightTheme value of
// the user's personalisation, read again whenever Windows announces a theme change.
std::unique_ptr<ColorScheme> make_platform_color_scheme();

}  // namespace quillory::shell
