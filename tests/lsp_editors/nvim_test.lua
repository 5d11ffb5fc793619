-- Drives neovim's own language server client against vesk-lsp: a script
-- with an error gets its diagnostic at its place, then hover, definition,
-- rename and formatting. Run headless with VESK_LSP, VESK_SCRIPT and
-- VESK_RESULTS in the environment; each check writes a line "ok NAME" or
-- "FAIL NAME: WHY" to the results, and the last line is "done".
local results = io.open(os.getenv("VESK_RESULTS"), "w")
local function record(name, ok, why)
  results:write((ok and "ok " or "FAIL ") .. name .. (ok and "" or (": " .. tostring(why))) .. "\n")
  results:flush()
end
local function finish()
  results:write("done\n")
  results:close()
  vim.cmd("qall!")
end
-- Each wait ends when its condition holds; the limit only ends a hang.
local limit = 30000

vim.cmd("edit " .. os.getenv("VESK_SCRIPT"))
local buffer = vim.api.nvim_get_current_buf()
local client = vim.lsp.start_client({
  name = "vesk",
  cmd = { os.getenv("VESK_LSP") },
  root_dir = vim.fn.fnamemodify(os.getenv("VESK_SCRIPT"), ":h"),
})
if not client then
  record("start", false, "vim.lsp.start_client gave nothing")
  return finish()
end
vim.lsp.buf_attach_client(buffer, client)

-- The script's parse error, at its token: line 3, ";" after "(".
local got = vim.wait(limit, function() return #vim.diagnostic.get(buffer) > 0 end, 20)
local diagnostics = vim.diagnostic.get(buffer)
record("diagnostic", got and diagnostics[1].message == "ParseError [3][SEMICOLON]: Expect expression"
  and diagnostics[1].lnum == 2 and diagnostics[1].col == 7, vim.inspect(diagnostics))

local function ask(method, line, character, extra)
  local params = { textDocument = { uri = vim.uri_from_bufnr(buffer) },
                   position = { line = line, character = character } }
  for key, value in pairs(extra or {}) do params[key] = value end
  local answers = vim.lsp.buf_request_sync(buffer, method, params, limit)
  local answer = answers and answers[client]
  return answer and answer.result, answer and answer.error
end

local hover = ask("textDocument/hover", 1, 7)
record("hover", hover and hover.contents.value == "var total=1;", vim.inspect(hover))

local definition = ask("textDocument/definition", 1, 7)
record("definition", definition and definition.range.start.line == 0
  and definition.range.start.character == 4, vim.inspect(definition))

local edit = ask("textDocument/rename", 1, 7, { newName = "sum" })
if edit then vim.lsp.util.apply_workspace_edit(edit, "utf-16") end
local lines = vim.api.nvim_buf_get_lines(buffer, 0, -1, false)
record("rename", lines[1] == "var sum=1;" and lines[2] == "print sum  +2;", vim.inspect(lines))

-- Mend the error, wait for the diagnostics to clear, then format.
vim.api.nvim_buf_set_lines(buffer, 2, 3, false, { "print (1);" })
got = vim.wait(limit, function() return #vim.diagnostic.get(buffer) == 0 end, 20)
record("diagnostics cleared", got, vim.inspect(vim.diagnostic.get(buffer)))
vim.lsp.buf.formatting_sync(nil, limit)
lines = vim.api.nvim_buf_get_lines(buffer, 0, -1, false)
record("format", vim.deep_equal(lines, { "var sum = 1;", "print sum + 2;", "print (1);" }),
  vim.inspect(lines))
finish()
