window.lib = {
  ok: true,
};
