import { defineConfig } from "@playwright/test";

export default defineConfig({
  testDir: "tests",
  timeout: 30_000,
  fullyParallel: true,
  workers: 4,
  reporter: "list",
  use: {
    browserName: "chromium",
    acceptDownloads: true,
    launchOptions: {
      executablePath: "/usr/bin/chromium",
      // Chromium's sandbox cannot start as root.
      args: process.getuid?.() === 0 ? ["--no-sandbox"] : [],
    },
  },
});
