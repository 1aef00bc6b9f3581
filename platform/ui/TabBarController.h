#pragma once

#include <memory>
#include <vector>

#include "platform/ui/ViewController.h"

namespace platform {

class TabBarController;

class TabBarControllerDelegate {
public:
    virtual ~TabBarControllerDelegate() = default;
    // Asked whenever the user selects a tab, also the one already shown.
    virtual bool shouldSelectViewController(TabBarController&, const std::shared_ptr<ViewController>&) {
        return true;
    }
    virtual void didSelectViewController(TabBarController&, const std::shared_ptr<ViewController>&) {}
};

// The strip of tabs at the bottom of the window.
class TabBar : public View {
public:
    static constexpr float height = 49;
    explicit TabBar(std::weak_ptr<TabBarController> owner) : owner_(std::move(owner)) {
        setBackgroundColor(Color::gray(0.1f));
    }
    std::shared_ptr<TabBarController> owner() const { return owner_.lock(); }
    // The tab under a point of the bar, or -1.
    int tabAtPoint(Point p) const;
    Rect rectForTab(int index) const;
    void touchBegan(Point) override {}
    void touchMoved(Point) override {}
    void touchEnded(Point p) override;
    void touchCancelled() override {}

private:
    std::weak_ptr<TabBarController> owner_;
};

// One screen per tab; the selected one fills the window above the tab bar.
class TabBarController : public ViewController {
public:
    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return tabs_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    int selectedIndex() const { return selected_; }
    // Selection by code: the delegate is not asked.
    void setSelectedIndex(int index);
    std::shared_ptr<ViewController> selectedViewController() const;
    void setSelectedViewController(const std::shared_ptr<ViewController>& c);
    // Selection by the user (a touch on a tab): asks the delegate first.
    void selectTabByUser(int index);

    std::shared_ptr<TabBarControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<TabBarControllerDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<TabBar> tabBar();

    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) override;
    void applyRotation(InterfaceOrientation o) override;

private:
    class ContainerView;
    void show();

    std::vector<std::shared_ptr<ViewController>> tabs_;
    int selected_ = 0;
    std::weak_ptr<TabBarControllerDelegate> delegate_;
    std::shared_ptr<TabBar> bar_;
    std::shared_ptr<View> shownView_;
};

}  // namespace platform
