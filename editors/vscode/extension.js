// The VS Code extension: Vesk's language, and vesk-lsp as its language
// server, spoken to over standard input and output.
'use strict';

const vscode = require('vscode');
const { LanguageClient, TransportKind } = require('vscode-languageclient/node');

let client = null;

function activate(context) {
  const command = vscode.workspace.getConfiguration('vesk').get('server.path', 'vesk-lsp');
  client = new LanguageClient('vesk', 'Vesk', { command, transport: TransportKind.stdio },
    { documentSelector: [{ language: 'vesk' }] });
  context.subscriptions.push({ dispose: () => client.stop() });
  return client.start().catch((error) => {
    vscode.window.showErrorMessage(`Vesk: could not start ${command}: ${error.message}. ` +
      'Install vesk (it brings vesk-lsp), or set vesk.server.path.');
  });
}

function deactivate() {
  return client === null ? undefined : client.stop();
}

module.exports = { activate, deactivate };
