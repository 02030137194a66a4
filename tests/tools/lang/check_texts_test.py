"""The English check on a small tree: it finds the texts a player sees, and only those."""
import json
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', '..', '..', 'tools', 'lang'))
import check_texts  # noqa: E402

CODE = '''// 注释里的中文不算
#include "x.h"
constexpr const char* kTitle = "设置";
void F(int n) {
  QV_LOG_INFO("日志不算" << n);
  Show("获得金币：" + std::to_string(n));
  Show("复活成功!\\n继续游戏!");  /* 块注释 */
  Show("ASCII only");
}
'''
SCENE = '''{"children": [{"components": [{"type": "Text", "text": "倒计时：60"}]},
  {"components": [{"type": "Text", "text": "开始战斗"}]}]}
'''
TABLE = 'Id,Name,Notes\r\nint,text,text\r\n编号,名字,备注\r\n1,木箭,备注不算\r\n'


class CheckTexts(unittest.TestCase):
    def tree(self, table, code=CODE):
        root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, root)
        for rel, text in (('game/menu/x.cpp', code), ('content/scenes/S.json', SCENE),
                          ('content/tables/ArrowTable.csv', TABLE),
                          ('content/strings/en.json', json.dumps(table, ensure_ascii=False))):
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'w', encoding='utf-8', newline='') as f:
                f.write(text)
        return root

    FULL = {'设置': 'Settings', '获得金币：{0}': 'Coins: {0}', '复活成功!\n继续游戏!': 'Revived!\nPlay on!',
            '倒计时：{0}': 'Time: {0}', '开始战斗': 'Fight!', '木箭': 'Wooden Arrow'}

    def test_a_complete_table_passes_and_only_player_texts_are_listed(self):
        root = self.tree(self.FULL)
        problems, _ = check_texts.check(root)
        self.assertEqual(problems, [])
        found = {t for _, t in check_texts.code_texts(root) + check_texts.content_texts(root)}
        self.assertEqual(found, {'设置', '获得金币：', '复活成功!\n继续游戏!', '倒计时：60', '开始战斗', '木箭'})

    def test_each_missing_or_broken_entry_is_named(self):
        cases = [
            ('设置', 'game/menu/x.cpp:3: no English for "设置"'),
            ('获得金币：{0}', 'game/menu/x.cpp:6: no English for "获得金币："'),
            ('倒计时：{0}', 'content/scenes/S.json:1: no English for "倒计时：60"'),
            ('木箭', 'content/tables/ArrowTable.csv:4:Name: no English for "木箭"'),
        ]
        for key, problem in cases:
            with self.subTest(key=key):
                table = dict(self.FULL)
                del table[key]
                problems, _ = check_texts.check(self.tree(table))
                self.assertEqual(problems, [problem])

    def test_an_entry_must_keep_its_slots_and_colour_tags(self):
        for key, value in (('获得金币：{0}', 'Coins'), ('开始战斗', ''),
                           ('<color=red>失败</color>', 'Failed')):
            with self.subTest(key=key):
                table = dict(self.FULL)
                table[key] = value
                problems, _ = check_texts.check(self.tree(table))
                self.assertEqual(len(problems), 1, problems)
                self.assertIn(key.split('{')[0], problems[0])

    def test_a_piece_of_a_key_that_is_not_between_its_slots_is_not_enough(self):
        # "设置" inside another key's text does not count for the code's own "设置".
        table = dict(self.FULL)
        del table['设置']
        table['打开设置{0}'] = 'Open settings {0}'
        problems, _ = check_texts.check(self.tree(table))
        self.assertEqual(problems, ['game/menu/x.cpp:3: no English for "设置"'])


if __name__ == '__main__':
    unittest.main()
